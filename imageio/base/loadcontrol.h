// LoadControl: the progress and the cancelling of one picture read, as the readers see them.
#pragma once

#include <atomic>
#include <exception>
#include <functional>

// Thrown by a reader at its next checkpoint once its read was cancelled.
// Not an ImageError: a cancelled read is no failure to show.
class LoadCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "picture read cancelled"; }
};

// One read's progress and cancel flag, shared between the thread that reads
// and the one that waits for it. cancel() may be called from any thread;
// the progress handler runs on the reading thread.
class LoadControl
{
public:
    // Called with the share of the read done, 0 to 100, each time it grows.
    using ProgressHandler = std::function<void(int percent)>;

    LoadControl() = default;
    explicit LoadControl(ProgressHandler onProgress);
    LoadControl(const LoadControl &) = delete;
    LoadControl &operator=(const LoadControl &) = delete;

    void cancel() noexcept { m_cancelled.store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_relaxed); }

    // The reader's side: fraction (0 to 1) of the whole read is done.
    // Throws LoadCancelled once cancelled.
    void advance(double fraction);
    // The same without the cancel check, for callbacks inside a C library.
    void setProgress(double fraction);

private:
    ProgressHandler m_onProgress;
    std::atomic<bool> m_cancelled{false};
    int m_percent = -1;
};

// Makes control the one the readers on this thread report to for as long as
// it lives (the readers take no parameter for it: they report through the
// free functions below, which do nothing when no control is installed).
class LoadControlScope
{
public:
    explicit LoadControlScope(LoadControl &control);
    ~LoadControlScope();
    LoadControlScope(const LoadControlScope &) = delete;
    LoadControlScope &operator=(const LoadControlScope &) = delete;

private:
    LoadControl *m_previous;
};

// Maps the reports made while it lives to [start, end] of the enclosing
// span (the whole read at first): a reader's phases, nested as they run.
class LoadProgressSpan
{
public:
    LoadProgressSpan(double start, double end);
    ~LoadProgressSpan();
    LoadProgressSpan(const LoadProgressSpan &) = delete;
    LoadProgressSpan &operator=(const LoadProgressSpan &) = delete;

private:
    double m_previousStart;
    double m_previousScale;
};

// Rows a reader decodes between two checkpoints: a cancelled read of the
// largest picture ends within milliseconds, at no measurable cost.
constexpr int kRowsPerCheckpoint = 64;

// Checkpoint of a reader: done of total steps of the current span are
// done. Throws LoadCancelled when the read was cancelled.
void reportLoadProgress(double done, double total);
// For code that must unwind a C library itself before it throws (libjpeg's
// longjmp): the progress alone, and whether the read on this thread was
// cancelled.
void noteLoadProgress(double done, double total);
bool loadCancelled() noexcept;
