#pragma once

// RecoveryState and its file: what brings an unsaved report back after the program died.

#include "session/sessionlog.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

// Everything an unsaved report needs to come back as it was shown.
struct RecoveryState
{
    // The report's whole text as shown, line breaks as "\n".
    QString reportText;
    // The picture's absolute path; empty before any picture.
    QString pictureFile;
    // The file the report was last saved to; empty when never saved.
    QString reportFile;
    // The measuring session's operations in effect (MeasuringSession::replay).
    std::vector<SessionOperation> operations;

    bool operator==(const RecoveryState &) const = default;
};

// Why a recovery file cannot be read.
class RecoveryFileError : public std::runtime_error
{
public:
    enum class Reason {
        // It could not be opened or read.
        Unreadable,
        // Not a recovery file of this program.
        Foreign,
        // Written by a newer version of the program, in a format this one does not know.
        Newer,
        // Cut short (the program died while writing it) or damaged.
        Corrupt,
    };

    RecoveryFileError(Reason reason, const std::string &what)
        : std::runtime_error(what)
        , m_reason(reason)
    { }
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// The format version this program writes and reads.
constexpr int kRecoveryFormatVersion = 1;

// The file's bytes, UTF-8:
//   sidereon-recovery VERSION
//   picture PERCENT-ENCODED-PATH
//   report-file PERCENT-ENCODED-PATH
//   operations COUNT
//   COUNT lines of operationText()
//   report BYTES
//   BYTES bytes of the report text, then a line break
//   end CRC
// CRC: qChecksum (CRC-16) of every byte before the "end" line, in hexadecimal.
QByteArray encodeRecovery(const RecoveryState &state);
// RecoveryFileError (never Unreadable) when `bytes` are not such a file.
RecoveryState decodeRecovery(const QByteArray &bytes);

// Writes the file all at once (QSaveFile): a crash leaves the previous one.
// std::runtime_error when it cannot be written.
void writeRecoveryFile(const QString &path, const RecoveryState &state);
// RecoveryFileError when it cannot be read or is not a whole recovery file.
RecoveryState readRecoveryFile(const QString &path);
