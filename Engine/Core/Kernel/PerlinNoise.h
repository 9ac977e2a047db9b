// Perlin's gradient noise in one, two and three dimensions, and octave sums.
// The tables are built on the first call from the C runtime's generator.
#pragma once

class PerlinNoise {
public:
    static const int B = 0x100;
    static const int N = 0x1000;

    double noise1(double x);
    double noise2(double x, double y);
    double noise3(double x, double y, double z);
    double octaves1(double x, double alpha, double beta, int n);
    double octaves2(double x, double y, double alpha, double beta, int n);
    double octaves3(double x, double y, double z, double alpha, double beta, int n);

private:
    void init();
    void ensureTables() {
        if (start_) {
            start_ = false;
            init();
        }
    }

    int p_[B + B + 2];
    double g3_[B + B + 2][3];
    double g2_[B + B + 2][2];
    double g1_[B + B + 2];
    bool start_ = true;
};
