// One engine at a time in the tiled prediction, across the whole process.
//
// The inference engine refuses a second tiled prediction anywhere in the
// process while one runs (AILayersException). Engines of separate embedders,
// or a window's prediction thread and another engine, therefore take turns
// instead of failing: an engine holds the turn around its call into the
// tiled prediction. A waiting engine checks its own stop condition between
// short waits, so a cancel ends a waiting call as promptly as a running one.
//
// The thread that holds the turn is not made to wait for it again: a call
// made from inside its own prediction (a progress callback) still meets the
// inference engine's refusal rather than a thread that waits for itself.
#pragma once

#include <functional>

class TiledPredictionTurn {
public:
    // Waits for the turn until it is free or `stop()` returns true.
    explicit TiledPredictionTurn(const std::function<bool()>& stop);
    ~TiledPredictionTurn();
    TiledPredictionTurn(const TiledPredictionTurn&) = delete;
    TiledPredictionTurn& operator=(const TiledPredictionTurn&) = delete;

    // False when the wait ended through `stop()`: the caller must not start
    // its prediction.
    bool taken() const { return taken_; }

private:
    bool taken_ = false;
    bool owns_ = false;
};
