// A timer as its handlers see it: an interval, switched on and off. The programs' timers are QTimers
// (NyQtTimer in the main form); tests give their own and fire the tick handlers themselves, so the code
// that owns a timer stays free of Qt and of the clock.
#pragma once

#include <functional>
#include <memory>

class NyTimer {
  public:
    virtual ~NyTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
    // Switching on a running timer does not restart its countdown; switching it off and on does.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
};

// Makes a timer, disabled, whose ticks call onTick on the thread that owns it.
using NyTimerFactory = std::function<std::unique_ptr<NyTimer>(std::function<void()> onTick)>;
