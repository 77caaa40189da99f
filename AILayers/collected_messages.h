// A text that several threads append to and one takes: the back-ends'
// collected messages, written from the prediction thread and read and
// emptied from the host's thread.
#pragma once

#include <mutex>
#include <string>

class CollectedMessages {
public:
    void append(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += text;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Returns the text and empties it in one step, so nothing appended
    // meanwhile is lost.
    std::string take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string taken;
        taken.swap(text_);
        return taken;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};
