// What the input handler commands share with the rest of the engine.
#pragma once

// At most this many passes of closures started inside "execute_immediately" run at once.
constexpr int EXECUTE_IMMEDIATELY_MAX_PASSES = 1000;
