#pragma once

#include <string>
#include <utility>

namespace zelvor {

// What an operation the window or the command line calls came to: done, or why not, as a
// message for the user in Chinese. A failure keeps its operation's own number for it where it
// has one (0 where not).
class Status {
  public:
    Status() = default;  // done
    static Status Failed(std::string message, int code = 0) {
        Status failed;
        failed.message_ = message.empty() ? std::string("失败") : std::move(message);
        failed.code_ = code;
        return failed;
    }

    bool ok() const { return message_.empty(); }
    const std::string& message() const { return message_; }  // "" when done
    int code() const { return code_; }

  private:
    std::string message_;
    int code_ = 0;
};

// A value, or the Status saying why there is none.
template <class T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Status failure) : status_(std::move(failure)) {}

    bool ok() const { return status_.ok(); }
    const Status& status() const { return status_; }
    // The value; default-made when the operation failed.
    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }

  private:
    T value_{};
    Status status_;
};

}  // namespace zelvor
