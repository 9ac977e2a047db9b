// The toolkit's colour: four floats, nominally 0 to 1, never clamped.
#pragma once

namespace Rodad {

class GColor {
public:
    GColor() = default;
    GColor(float r, float g, float b, float a) : red_(r), green_(g), blue_(b), alpha_(a) {}
    GColor(const GColor&) = default;
    GColor& operator=(const GColor&) = default;
    // The virtual destructor adds a hidden pointer to each object, so a GColor cannot be handed
    // over as a plain array of four floats.
    virtual ~GColor() = default;

    // Compares exactly, without tolerance: colours that were computed in different ways can differ
    // in the last bit and count as unequal, and a NaN component never equals itself.
    bool operator==(const GColor& o) const {
        return red_ == o.red_ && green_ == o.green_ && blue_ == o.blue_ && alpha_ == o.alpha_;
    }
    bool operator!=(const GColor& o) const { return !(*this == o); }

    float red() const { return red_; }
    float green() const { return green_; }
    float blue() const { return blue_; }
    float alpha() const { return alpha_; }
    void setRed(float v) { red_ = v; }
    void setGreen(float v) { green_ = v; }
    void setBlue(float v) { blue_ = v; }
    void setAlpha(float v) { alpha_ = v; }

    // A component whose element is absent keeps its value.
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("red", red_);
        ar.value("green", green_);
        ar.value("blue", blue_);
        ar.value("alpha", alpha_);
    }

private:
    // A default colour is opaque black: three zeros and an alpha of 1.
    float red_ = 0.0f;
    float green_ = 0.0f;
    float blue_ = 0.0f;
    float alpha_ = 1.0f;
};

}  // namespace Rodad
