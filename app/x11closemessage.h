// Another program asks us to close by an X11 client message of our own: the atom "_HALVARN_CLOSE",
// format 32, with the values 98 and 99 in its first two data words, sent to the main form's window. Any
// other values are ignored. The filter sees every native event of the application on the GUI thread and
// does nothing on platforms other than xcb.
#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractNativeEventFilter>

inline constexpr const char *kCloseMessageAtom = "_HALVARN_CLOSE";

class NyCloseMessageFilter : public QAbstractNativeEventFilter {
  public:
    // onMessage gets the two data words of every close message.
    explicit NyCloseMessageFilter(std::function<void(uint32_t, uint32_t)> onMessage);
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  private:
    std::function<void(uint32_t, uint32_t)> onMessage_;
    uint32_t atom_ = 0; // 0 until known; never 0 for an interned atom
};
