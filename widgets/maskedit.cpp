// MaskEdit: keys, input methods, mouse, drag and clipboard edits routed to MaskModel.
#include "widgets/maskedit.h"

#include "widgets/errorbox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>

#include <string>

namespace {

// The model works on Latin-1 bytes; any other character becomes '\0',
// which no position takes and no mask of ours holds as a literal.
std::string toModel(const QString &s)
{
    std::string out;
    for (const char32_t cp : s.toUcs4()) {
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '\0');
    }
    return out;
}

QString fromModel(const std::string &s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

class SyncGuard
{
public:
    explicit SyncGuard(int &depth) : depth_(depth) { ++depth_; }
    ~SyncGuard() { --depth_; }
    SyncGuard(const SyncGuard &) = delete;
    SyncGuard &operator=(const SyncGuard &) = delete;

private:
    int &depth_;
};

} // namespace

MaskEdit::MaskEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(false);
    // Keep the model's caret and selection with the mouse's.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (syncing_ == 0) {
            pullSelection();
        }
    });
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (syncing_ == 0) {
            pullSelection();
        }
    });
    // A last guard: an edit by some path of QLineEdit that we do not route
    // is put back to the model's text.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (syncing_ == 0) {
            revertForeignEdit();
        }
    });
}

void MaskEdit::setEditMask(const QString &mask)
{
    mask_ = mask;
    finish(model_.setMask(toModel(mask)));
}

QString MaskEdit::editMask() const
{
    return mask_;
}

QString MaskEdit::text() const
{
    return fromModel(model_.text());
}

void MaskEdit::setText(const QString &text)
{
    finish(model_.setText(toModel(text)));
}

QString MaskEdit::editText() const
{
    return fromModel(model_.editText());
}

void MaskEdit::paste()
{
    pullSelection();
    pasteText(QGuiApplication::clipboard()->text());
}

void MaskEdit::cut()
{
    pullSelection();
    if (!model_.hasSelection()) {
        return;
    }
    QLineEdit::copy();
    finish(model_.deleteSelection());
}

void MaskEdit::insert(const QString &text)
{
    pullSelection();
    pasteText(text);
}

void MaskEdit::del()
{
    pullSelection();
    finish(model_.deleteForward());
}

void MaskEdit::clear()
{
    finish(model_.setText(std::string()));
}

void MaskEdit::pullSelection()
{
    const int caret = cursorPosition();
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + selectionLength();
        model_.setSelection(caret == start ? end : start, caret);
    } else {
        model_.setCaret(caret);
    }
}

void MaskEdit::push()
{
    SyncGuard guard(syncing_);
    const QString shown = fromModel(model_.editText());
    if (QLineEdit::text() != shown) {
        QLineEdit::setText(shown);
    }
    if (model_.hasSelection()) {
        setSelection(model_.anchor(), model_.caret() - model_.anchor());
    } else {
        setCursorPosition(model_.caret());
    }
}

void MaskEdit::finish(MaskModel::Outcome outcome)
{
    push();
    if (outcome.refused) {
        QApplication::beep();
    }
    if (outcome.changed) {
        emit changed();
    }
}

void MaskEdit::typeText(const QString &text)
{
    for (const char c : toModel(text)) {
        finish(model_.typeChar(c));
    }
}

void MaskEdit::pasteText(const QString &text)
{
    finish(model_.paste(toModel(text)));
}

void MaskEdit::revertForeignEdit()
{
    if (QLineEdit::text() != fromModel(model_.editText())) {
        push();
    }
}

void MaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Slots of changed() run inside this handler: their errors end here.
    guarded(this, [&] { handleKey(event); });
}

void MaskEdit::handleKey(QKeyEvent *event)
{
    using Move = MaskModel::Move;
    pullSelection();

    struct Motion
    {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    static const Motion motions[] = {
        {QKeySequence::MoveToPreviousChar, Move::Left, false},
        {QKeySequence::MoveToPreviousWord, Move::Left, false},
        {QKeySequence::MoveToNextChar, Move::Right, false},
        {QKeySequence::MoveToNextWord, Move::Right, false},
        {QKeySequence::MoveToStartOfLine, Move::Home, false},
        {QKeySequence::MoveToStartOfBlock, Move::Home, false},
        {QKeySequence::MoveToStartOfDocument, Move::Home, false},
        {QKeySequence::MoveToEndOfLine, Move::End, false},
        {QKeySequence::MoveToEndOfBlock, Move::End, false},
        {QKeySequence::MoveToEndOfDocument, Move::End, false},
        {QKeySequence::SelectPreviousChar, Move::Left, true},
        {QKeySequence::SelectPreviousWord, Move::Left, true},
        {QKeySequence::SelectNextChar, Move::Right, true},
        {QKeySequence::SelectNextWord, Move::Right, true},
        {QKeySequence::SelectStartOfLine, Move::Home, true},
        {QKeySequence::SelectStartOfBlock, Move::Home, true},
        {QKeySequence::SelectStartOfDocument, Move::Home, true},
        {QKeySequence::SelectEndOfLine, Move::End, true},
        {QKeySequence::SelectEndOfBlock, Move::End, true},
        {QKeySequence::SelectEndOfDocument, Move::End, true},
    };
    for (const Motion &m : motions) {
        if (event->matches(m.key)) {
            model_.move(m.move, m.extend);
            push();
            event->accept();
            return;
        }
    }

    if (event->matches(QKeySequence::SelectAll)) {
        model_.selectAll();
        push();
    } else if (event->matches(QKeySequence::Copy)) {
        QLineEdit::copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Delete)) {
        finish(model_.deleteForward());
    } else if (event->key() == Qt::Key_Backspace
               && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        finish(model_.backspace());
    } else if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)
               || event->matches(QKeySequence::DeleteStartOfWord)
               || event->matches(QKeySequence::DeleteEndOfWord)
               || event->matches(QKeySequence::DeleteEndOfLine)
               || event->matches(QKeySequence::DeleteCompleteLine)) {
        // Line editing beyond single positions has no meaning in a mask.
    } else {
        const QString text = event->text();
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool command = (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
        bool printable = !text.isEmpty() && !command;
        for (const QChar ch : text) {
            printable = printable && ch.isPrint();
        }
        if (!printable) {
            // Enter, Esc, Tab and shortcuts belong to the dialog.
            event->ignore();
            return;
        }
        typeText(text);
    }
    event->accept();
}

void MaskEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        guarded(this, [&] {
            pullSelection();
            typeText(event->commitString());
        });
    }
    event->accept();
}

void MaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    pullSelection();
    const bool selected = model_.hasSelection();
    const bool clip = !QGuiApplication::clipboard()->text().isEmpty();

    QMenu menu(this);
    menu.addAction(tr("Cu&t"), this, [this] { guarded(this, [this] { cut(); }); })
        ->setEnabled(selected);
    menu.addAction(tr("&Copy"), this, [this] { QLineEdit::copy(); })->setEnabled(selected);
    menu.addAction(tr("&Paste"), this, [this] { guarded(this, [this] { paste(); }); })
        ->setEnabled(clip);
    menu.addAction(tr("Delete"), this, [this] {
        guarded(this, [this] {
            pullSelection();
            finish(model_.deleteSelection());
        });
    })->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, [this] {
        model_.selectAll();
        push();
    });
    menu.exec(event->globalPos());
}

void MaskEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
        // X11's middle-button paste, through the mask at the clicked spot.
        guarded(this, [&] {
            model_.setCaret(cursorPosition());
            pasteText(clipboard->text(QClipboard::Selection));
        });
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskEdit::dragEnterEvent(QDragEnterEvent *event)
{
    event->ignore();
}

void MaskEdit::dragMoveEvent(QDragMoveEvent *event)
{
    event->ignore();
}

void MaskEdit::dropEvent(QDropEvent *event)
{
    event->ignore();
}
