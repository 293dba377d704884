// The POSIX host's clock and online test.
#pragma once

#include "engine/host.h"

namespace lw {

class PosixClock : public SystemClock {
public:
    LocalTime Now() override;
};

class PosixConnectivity : public Connectivity {
public:
    bool IsOnline() override;
};

}  // namespace lw
