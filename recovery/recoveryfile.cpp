// The recovery file: its text form with a length-checked report and a checksum, written through QSaveFile.
#include "recovery/recoveryfile.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

namespace {

const QByteArray kMagic = "sidereon-recovery";

// Being noreturn, this can end a failed check in a function that returns a value, with no return
// after it.
[[noreturn]] void corrupt(const std::string &what)
{
    throw RecoveryFileError(RecoveryFileError::Reason::Corrupt, "the recovery file is damaged: " + what);
}

// Reads the file's lines one by one, keeping its place.
class LineReader
{
public:
    explicit LineReader(const QByteArray &bytes)
        : m_bytes(bytes)
    { }

    qsizetype position() const { return m_position; }

    // Returns the text without its newline and steps past it. A last line lacking its newline
    // counts as cut off.
    QByteArray line()
    {
        const qsizetype end = m_bytes.indexOf('\n', m_position);
        if (end < 0)
            corrupt("it ends early");
        QByteArray text = m_bytes.mid(m_position, end - m_position);
        m_position = end + 1;
        return text;
    }

    // The value after `key` and a space.
    QByteArray field(const QByteArray &key)
    {
        const QByteArray text = line();
        if (!text.startsWith(key + ' '))
            corrupt("no " + key.toStdString() + " line");
        return text.mid(key.size() + 1);
    }

    qsizetype count(const QByteArray &key)
    {
        bool ok = false;
        const qlonglong value = field(key).toLongLong(&ok);
        // Each operation takes at least its newline and each report byte is itself in the file, so
        // a count above the file's size cannot be true. Refusing it here also bounds the loop in
        // decodeRecovery.
        if (!ok || value < 0 || value > m_bytes.size())
            corrupt("a wrong " + key.toStdString() + " count");
        return qsizetype(value);
    }

    QByteArray bytes(qsizetype size)
    {
        // Subtracting from the size avoids the overflow that adding to the position could cause;
        // the position never passes the end, so the difference is not negative.
        if (size > m_bytes.size() - m_position)
            corrupt("it ends early");
        QByteArray text = m_bytes.mid(m_position, size);
        m_position += size;
        return text;
    }

private:
    // Only a reference is kept, so the byte array must outlive the reader.
    const QByteArray &m_bytes;
    qsizetype m_position = 0;
};

QString fromUtf8Strictly(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 puts replacement characters in place of invalid sequences instead of failing, so
    // encoding the result again and comparing reveals them.
    if (text.toUtf8() != bytes)
        corrupt("text that is not UTF-8");
    return text;
}

} // namespace

// The order of the lines is part of the format: decodeRecovery asks for each key in this sequence.
QByteArray encodeRecovery(const RecoveryState &state)
{
    const QByteArray report = state.reportText.toUtf8();
    QByteArray bytes;
    bytes.reserve(report.size() + 64 * qsizetype(state.operations.size()) + 512);
    bytes += kMagic + ' ' + QByteArray::number(kRecoveryFormatVersion) + '\n';
    // Percent-encoding keeps a line break in a file name from splitting the line; "a b" is stored
    // as "a%20b".
    bytes += "picture " + QUrl::toPercentEncoding(state.pictureFile) + '\n';
    bytes += "report-file " + QUrl::toPercentEncoding(state.reportFile) + '\n';
    bytes += "operations " + QByteArray::number(qsizetype(state.operations.size())) + '\n';
    for (const SessionOperation &op : state.operations)
        bytes += QByteArray::fromStdString(operationText(op)) + '\n';
    // The report may hold newlines, so its length goes first, in UTF-8 bytes and not characters:
    // "é" counts as 2. The newline added after the report is not counted.
    bytes += "report " + QByteArray::number(report.size()) + '\n';
    bytes += report + '\n';
    // The checksum is computed before this line is appended, so it covers everything up to "end"
    // but not the line itself.
    bytes += "end " + QByteArray::number(qChecksum(bytes), 16) + '\n';
    return bytes;
}

RecoveryState decodeRecovery(const QByteArray &bytes)
{
    LineReader reader(bytes);
    // The first line tells a foreign file and a newer format from damage.
    const qsizetype firstEnd = bytes.indexOf('\n');
    // With no newline at all, the first 64 bytes are enough to look for the magic word, so an
    // unrelated file is reported as foreign and not as damaged.
    const QByteArray first = bytes.left(firstEnd < 0 ? qMin<qsizetype>(bytes.size(), 64) : firstEnd);
    if (!first.startsWith(kMagic + ' '))
        throw RecoveryFileError(RecoveryFileError::Reason::Foreign, "not a recovery file of sidereon");
    bool ok = false;
    const int version = first.mid(kMagic.size() + 1).toInt(&ok);
    if (!ok || version < 1)
        corrupt("no format version");
    // This comes before any other field is read, since a newer format may lay out the rest
    // differently.
    if (version > kRecoveryFormatVersion)
        throw RecoveryFileError(RecoveryFileError::Reason::Newer,
                                "the recovery file was written by a newer version of sidereon (format "
                                    + std::to_string(version) + ")");
    // Moves the reader past the line parsed above, and fails if that line had no newline.
    reader.line();

    RecoveryState state;
    state.pictureFile = fromUtf8Strictly(QByteArray::fromPercentEncoding(reader.field("picture")));
    state.reportFile = fromUtf8Strictly(QByteArray::fromPercentEncoding(reader.field("report-file")));
    const qsizetype operations = reader.count("operations");
    for (qsizetype i = 0; i < operations; ++i) {
        try {
            state.operations.push_back(parseOperation(reader.line().toStdString()));
        } catch (const SessionLogError &error) {
            corrupt(error.what());
        }
    }
    const qsizetype reportSize = reader.count("report");
    state.reportText = fromUtf8Strictly(reader.bytes(reportSize));
    // Only the separating newline may remain after the counted bytes; anything before it means the
    // stored length is wrong.
    if (reader.line() != QByteArray())
        corrupt("the report has a wrong length");
    // Taken before the "end" line is read, so the sum runs over the same bytes as in
    // encodeRecovery.
    const qsizetype checked = reader.position();
    if (reader.field("end") != QByteArray::number(qChecksum(QByteArrayView(bytes).first(checked)), 16))
        corrupt("a wrong checksum");
    if (reader.position() != bytes.size())
        corrupt("more after its end");
    return state;
}

void writeRecoveryFile(const QString &path, const RecoveryState &state)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an earlier recovery file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
    const QByteArray bytes = encodeRecovery(state);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
}

RecoveryState readRecoveryFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecoveryFileError(RecoveryFileError::Reason::Unreadable,
                                "cannot read " + path.toStdString() + ": "
                                    + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the file's
    // error state; unchecked, it would be taken for damage.
    if (file.error() != QFileDevice::NoError)
        throw RecoveryFileError(RecoveryFileError::Reason::Unreadable,
                                "cannot read " + path.toStdString() + ": "
                                    + file.errorString().toStdString());
    return decodeRecovery(bytes);
}
