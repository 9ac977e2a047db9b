// What the spline-follow camera tells the game, posted for the next dispatch.
#pragma once

#include <string>

#include "Scene/GSMessage.h"

class CamSplineFollowNodePassedMessage : public GSMessage {
public:
    explicit CamSplineFollowNodePassedMessage(int segment) : segment_(segment) {}
    // The segment just finished.
    int segment_;
};

class CamSplineFollowLoadHUDMessage : public GSMessage {
public:
    explicit CamSplineFollowLoadHUDMessage(const std::string& movie) : movie_(movie) {}
    std::string movie_;
};

class CamSplineFollowCallHUDMessageMessage : public GSMessage {
public:
    explicit CamSplineFollowCallHUDMessageMessage(const std::string& call) : call_(call) {}
    std::string call_;
};

class CamSplineFollowFinishedTransitionMessage : public GSMessage {};
