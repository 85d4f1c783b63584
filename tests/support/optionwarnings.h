// Reading an option by a name the options dialog has no control of that kind for only warns on the debug
// output and reads as unchecked, 0 or empty. In the tests that warning fails the running test, so a
// misspelt name cannot pass unnoticed; a test that reads a wrong name on purpose catches the warnings
// in a scope instead. The test programs' main() functions install the handler.
#pragma once

#include <cstdio>

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace testsupport {

// The warning TOptionsForm gives for such a name.
inline bool IsUnknownOptionWarning(QtMsgType type, const QString &message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("TOptionsForm: no option control"));
}

namespace detail {

inline QtMessageHandler optionWarningsNext = nullptr;

inline void PassOn(QtMessageHandler next, QtMsgType type, const QMessageLogContext &context,
                   const QString &message) {
    if (next)
        next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

inline void FailOnOptionWarning(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (IsUnknownOptionWarning(type, message))
        ADD_FAILURE() << message.toStdString();
    PassOn(optionWarningsNext, type, context, message);
}

} // namespace detail

// For main(): from now on the warning fails the test that is running.
inline void FailTestsOnUnknownOptions() {
    detail::optionWarningsNext = qInstallMessageHandler(&detail::FailOnOptionWarning);
}

// Within its scope the warnings are counted instead; every other message goes on as before.
class ScopedOptionWarnings {
  public:
    ScopedOptionWarnings() {
        current_ = this;
        next_ = qInstallMessageHandler(&Count);
    }
    ~ScopedOptionWarnings() {
        current_ = nullptr;
        qInstallMessageHandler(next_);
    }
    ScopedOptionWarnings(const ScopedOptionWarnings &) = delete;
    ScopedOptionWarnings &operator=(const ScopedOptionWarnings &) = delete;

    int Caught() const { return caught_; }

  private:
    static void Count(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (IsUnknownOptionWarning(type, message)) {
            ++current_->caught_;
            return;
        }
        detail::PassOn(current_->next_, type, context, message);
    }

    static inline ScopedOptionWarnings *current_ = nullptr;
    QtMessageHandler next_ = nullptr;
    int caught_ = 0;
};

} // namespace testsupport
