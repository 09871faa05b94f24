#pragma once

// Answering a modal dialog from a test. Arm a ModalAnswer, then run the code
// that opens the dialog (exec() blocks in its own event loop): the answer
// runs on the dialog once it is the active modal widget and must close it.
// If no modal dialog comes, the test fails when the ModalAnswer goes out of
// scope, so a test cannot pass because an expected dialog never showed up.

#include <QApplication>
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
        poll(m_state);
    }

    // Answers the next modal dialog of type Dialog (a QMessageBox, a
    // QFileDialog …); another kind of modal widget fails the test.
    template <class Dialog, class Answer>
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

    ModalAnswer(ModalAnswer &&) = default;
    ModalAnswer &operator=(ModalAnswer &&) = default;

    ~ModalAnswer()
    {
        if (!m_state)
            return;
        m_state->cancelled = true;
        EXPECT_TRUE(m_state->answered) << "the expected modal dialog never came";
    }

    bool answered() const { return m_state->answered; }

private:
    struct State
    {
        std::function<void(QWidget *)> answer;
        bool answered = false;
        bool cancelled = false;
        int attempts = 0;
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
            state->answer(modal);
        });
    }

    std::shared_ptr<State> m_state;
};
