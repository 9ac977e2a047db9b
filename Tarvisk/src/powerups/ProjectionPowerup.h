// A power-up that is not consumed, drawn as an atlas impostor: driving
// through it plays a celebration, shooting it a hit sequence after which it
// vanishes, and showing or hiding fades it in or out. Each plays a frame
// range of its model's animation and the asset's effects of a fixed name. Its
// visibility follows its asset instance; it has no respawn timer.
#pragma once

#include <vector>

#include "Tarvisk/powerups/PowerUp.h"

class ProjectionPowerup : public PowerUp {
public:
    struct FrameRange {
        int first;
        int last;
    };
    static constexpr FrameRange kShown{0, 25};
    static constexpr FrameRange kHidden{0, 1};
    static constexpr FrameRange kPicked{51, 74};
    static constexpr FrameRange kShot{75, 95};

    explicit ProjectionPowerup(ref_ptr<AssetInstance> instance);

    // Replace the base's entirely.
    void update(float dt) override;
    // Plays the celebration; the power-up stays as it is. True while it is shown.
    bool pick(PowerupPicker* picker) override;
    void setVisible(bool visible) override;
    bool shot(AssetBullet* bullet) override;

    std::size_t numFadeInEffects() const { return fadeIn_.size(); }
    std::size_t numCelebrationEffects() const { return celebration_.size(); }
    std::size_t numShotEffects() const { return shotEffects_.size(); }

protected:
    ~ProjectionPowerup() override = default;

private:
    void play(const FrameRange& range);
    // Releases the finished effects; true when the list held some and is empty now.
    static bool dropFinished(std::vector<ref_ptr<ParticleEffectInstance>>& list);
    void refreshScaledBounds();

    std::vector<ref_ptr<ParticleEffectInstance>> fadeIn_;
    std::vector<ref_ptr<ParticleEffectInstance>> celebration_;
    std::vector<ref_ptr<ParticleEffectInstance>> shotEffects_;
};
