/*
 * Keeps the live count in step with construction and destruction.
 */
#include "Tarvisk/players/ai/AiObserver.h"

int32_t AiObserver::live_count_ = 0;

AiObserver::AiObserver(AiObjectInterface* object) : object_(object) { ++live_count_; }

AiObserver::~AiObserver() { --live_count_; }
