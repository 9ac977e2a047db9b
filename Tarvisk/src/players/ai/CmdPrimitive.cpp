/*
 * Steps a leaf command: an ended state stays until setState, and CMD_DONE from onStart still leads
 * into onUpdate.
 */
#include "Tarvisk/players/ai/CmdPrimitive.h"

CmdState CmdPrimitive::execute() { return executeLeaf(); }

CmdState CmdPrimitive::executeLeaf() {
    if (state_ == CMD_DONE || state_ == CMD_FAILED) return state_;
    if (state_ == CMD_NEW) state_ = onStart();
    if (state_ == CMD_FAILED) return state_;
    state_ = onUpdate();
    if (state_ != CMD_RUNNING) onFinish();
    return state_;
}
