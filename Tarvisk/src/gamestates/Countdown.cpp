/*
 * Runs one clock with two readings: time_left_ gives the number for the movie, and whole_seconds_
 * trails it by whole steps to trigger the start sounds. start sets both, update has to follow once
 * per frame, and stop, which the destructor also calls, hides the movie.
 */
#include "Tarvisk/gamestates/Countdown.h"

#include <cmath>

#include "Audio/SplitScreenSoundManager.h"
#include "EngineCore/GameEngine.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/GamePlayer.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

Countdown::Countdown(ref_ptr<CountdownMovie> movie) : movie_(std::move(movie)) {}

Countdown::~Countdown() {
    // stop needs movie_ to hide it, so it runs before the reference is dropped.
    stop();
    movie_ = ref_ptr<CountdownMovie>();
}

void Countdown::start(float seconds) {
    time_left_ = seconds;
    // Truncated: a start at 4.0 gives 4, and the first update steps to 3 with its sound. A start
    // at 3.5 gives 3, so the first sound is "start_two", once the time falls below 3.
    whole_seconds_ = static_cast<int32_t>(seconds);
    ref_ptr<GamePlayer> local;
    if (KestruneGameScene* scene = KestruneGameScene::getInstance())
        if (KestrunePlayerManager* players = scene->getGamePlayerManager()) local = players->getLocalHumanPlayer();
    const bool counts = local && (local->getPlayerClass() == GamePlayerDescription::PC_DRIVER ||
                                  local->getPlayerClass() == GamePlayerDescription::PC_SHOOTER);
    if (!counts) {
        // Spectators and games without a local human get no countdown.
        time_left_ = 0.0f;
        whole_seconds_ = 0;
        return;
    }
    if (!movie_) return;
    movie_->setShown(true);
    movie_->setCountdown(static_cast<int32_t>(std::ceil(seconds)));
    movie_->setPlayerType(local->getPlayerClass() == GamePlayerDescription::PC_DRIVER ? 0 : 1);
}

void Countdown::update(float frameTimeMs) {
    if (time_left_ < 0.0f) return;
    time_left_ -= frameTimeMs * 0.001f;
    // From 4.0 a 16 ms frame leaves 3.984, which shows 3, in step with the sound. At 0.984 the
    // result is 0, and the movie is hidden.
    const int32_t shown = static_cast<int32_t>(std::ceil(time_left_)) - 1;
    if (movie_) movie_->setCountdown(shown);
    // The countdown runs a second past the start; from the start on its number is gone from the screen.
    if (shown < 1 && movie_) movie_->setShown(false);
    if (time_left_ <= 0.0f && movie_) {
        movie_->setShown(false);
        time_left_ = 0.0f;
    }
    if (time_left_ >= static_cast<float>(whole_seconds_)) return;
    // One step per frame at most: a long frame is caught up by the next ones.
    --whole_seconds_;
    if (!sound_manager_) return;
    switch (whole_seconds_) {
    case 3:
        sound_manager_->startSFX("start_three", false, false, 0.0f, true);
        sound_manager_->startSFX("count_down", false, true, 0.0f, false);
        break;
    case 2:
        sound_manager_->startSFX("count_down", false, true, 0.0f, false);
        sound_manager_->startSFX("start_two", false, false, 0.0f, true);
        break;
    case 1:
        sound_manager_->startSFX("count_down", false, true, 0.0f, false);
        sound_manager_->startSFX("start_one", false, false, 0.0f, true);
        break;
    default: break;
    }
}

void Countdown::stop() {
    if (!movie_) return;
    movie_->setShown(false);
    time_left_ = 0.0f;
}
