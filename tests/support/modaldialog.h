#pragma once

// Answering a modal dialog from a test. Arm a ModalAnswer, then run the code
// that opens the dialog (exec() blocks in its own event loop): the answer
// runs on the dialog once it is the active modal widget and must close it.
// If no modal dialog comes, the test fails when the ModalAnswer goes out of
// scope, so a test cannot pass because an expected dialog never showed up.
//
// A second modal dialog that comes while the answer runs (a question the
// answered dialog asks before it closes, say) fails the test and is
// rejected, unless the answer armed a ModalAnswer of its own for it. So is an answered dialog left open. Either way
// the test goes on instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget *)> answer)
        : m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        ++pendingAnswers();
        poll(m_state);
    }

    // Answers the next modal dialog of type Dialog (a QMessageBox, a
    // QFileDialog …); another kind of modal widget fails the test.
    template<class Dialog, class Answer>
    static ModalAnswer of(Answer answer)
    {
        return ModalAnswer([answer](QWidget *modal) mutable {
            auto *dialog = qobject_cast<Dialog *>(modal);
            if (!dialog) {
                ADD_FAILURE() << "another modal widget came: " << modal->metaObject()->className();
                modal->close();
                return;
            }
            answer(*dialog);
        });
    }

    // Runs dialog.exec() and `answer` once the dialog is up; returns what
    // exec() returns. The answer must end the dialog.
    static int exec(QDialog &dialog, std::function<void()> answer)
    {
        ModalAnswer armed([&dialog, &answer](QWidget *modal) {
            if (modal != &dialog) {
                ADD_FAILURE() << "another modal widget came: " << modal->metaObject()->className();
                modal->close();
                return;
            }
            answer();
        });
        return dialog.exec();
    }

    ModalAnswer(ModalAnswer &&) = default;
    ModalAnswer &operator=(ModalAnswer &&) = default;

    ~ModalAnswer()
    {
        if (!m_state)
            return;
        if (!m_state->answered && !m_state->cancelled)
            --pendingAnswers();
        m_state->cancelled = true;
        EXPECT_TRUE(m_state->answered) << "the expected modal dialog never came";
    }

    bool answered() const { return m_state->answered; }
    // Whether a second modal dialog came while the answer ran.
    bool secondDialogCame() const { return m_state->secondDialogCame; }

private:
    struct State
    {
        std::function<void(QWidget *)> answer;
        bool answered = false;
        bool cancelled = false;
        int attempts = 0;
        // The dialog being answered, while the answer runs.
        QPointer<QWidget> answering;
        bool secondDialogCame = false;
    };

    static void poll(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(state->attempts == 0 ? 0 : 10, [state] {
            if (state->cancelled || state->answered)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) {
                // Give up after about ten seconds; the destructor reports it.
                if (++state->attempts < 1000)
                    poll(state);
                return;
            }
            state->answered = true;
            --pendingAnswers();
            const QPointer<QWidget> dialog = modal;
            state->answering = dialog;
            watchForASecondDialog(state);
            state->answer(modal);
            state->answering = nullptr;
            if (dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the answer left the dialog open: " << dialog->metaObject()->className();
                close(dialog);
            }
        });
    }

    // Only an event loop inside the answer (the second dialog's exec())
    // gives this timer a chance to run.
    static void watchForASecondDialog(const std::shared_ptr<State> &state)
    {
        QTimer::singleShot(10, [state] {
            if (state->cancelled || !state->answering)
                return;
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != state->answering && modal->isVisible() && pendingAnswers() == 0) {
                state->secondDialogCame = true;
                auto *box = qobject_cast<QMessageBox *>(modal);
                ADD_FAILURE() << "a second modal dialog came: " << modal->metaObject()->className() << " \""
                              << (box ? box->text() : modal->windowTitle()).toStdString() << '"';
                close(modal);
            }
            watchForASecondDialog(state);
        });
    }

    // Rejected rather than closed: a message box without an escape button
    // ignores close().
    static void close(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    // ModalAnswers armed and not yet answered.
    static int &pendingAnswers()
    {
        static int count = 0;
        return count;
    }

    std::shared_ptr<State> m_state;
};
