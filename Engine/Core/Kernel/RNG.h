// Seedable KISS generator (two multiply-with-carry halves, a xorshift and a
// congruential register) with ziggurat normal and exponential variates and the
// distributions built on them. One generator belongs to one thread; poisson
// and binomial keep process-wide caches and must not run on two threads at once.
#pragma once

#include <cstdint>
#include <vector>

class RNG {
public:
    // Seeded from the calendar time plus an offset that advances per generator.
    RNG();
    explicit RNG(uint32_t seed);
    RNG(uint32_t z, uint32_t w, uint32_t jsr, uint32_t jcong);
    ~RNG() {}

    void init(uint32_t z, uint32_t w, uint32_t jsr, uint32_t jcong);
    void init();
    static void zigset();

    uint32_t znew() { return z_ = 36969u * (z_ & 0xFFFFu) + (z_ >> 16); }
    uint32_t wnew() { return w_ = 18000u * (w_ & 0xFFFFu) + (w_ >> 16); }
    uint32_t MWC() {
        const uint32_t hi = znew() << 16;
        return hi + wnew();
    }
    uint32_t SHR3() {
        jsr_ ^= jsr_ << 17;
        jsr_ ^= jsr_ >> 13;
        jsr_ ^= jsr_ << 5;
        return jsr_;
    }
    uint32_t CONG() { return jcong_ = 69069u * jcong_ + 1234567u; }
    uint32_t rand_int32() {
        const uint32_t mwc = MWC();
        const uint32_t cong = CONG();
        return (mwc ^ cong) + SHR3();
    }
    uint32_t rand_int() { return rand_int32(); }
    int32_t rand_int31() { return static_cast<int32_t>(rand_int32()) >> 1; }
    double rand_closed01() { return rand_int32() * 2.3283064370807974e-10; }
    double rand_open01() { return (static_cast<double>(rand_int32()) + 1.0) * 2.3283064359965952e-10; }
    double rand_halfclosed01() { return rand_int32() * (1.0 / 4294967296.0); }
    double rand_halfopen01() { return (static_cast<double>(rand_int32()) + 1.0) * (1.0 / 4294967296.0); }

    double uniform(double a, double b) { return a + (b - a) * rand_closed01(); }
    double normal(double mean, double sigma) { return RNOR() * sigma + mean; }
    double exponential(double lambda) { return REXP() / lambda; }
    double gamma(double shape, double rate);
    double chi_square(double k) { return gamma(k / 2.0, 0.5); }
    double beta(double a, double b);
    int poisson(double mu);
    int binomial(double p, int n);

    void uniform(std::vector<double>& x, double a, double b);
    void normal(std::vector<double>& x, double mean, double sigma);
    void exponential(std::vector<double>& x, double lambda);
    void gamma(std::vector<double>& x, double shape, double rate);
    void chi_square(std::vector<double>& x, double k);
    void beta(std::vector<double>& x, double a, double b);
    void poisson(std::vector<int>& x, double mu);
    void binomial(std::vector<int>& x, double p, int n);

    void multinom(unsigned int n, const std::vector<double>& probs, std::vector<unsigned int>& out);
    void multinom(unsigned int n, const double* probs, unsigned int k, unsigned int* out);

    double RNOR();
    double REXP();

    uint32_t getZ() const { return z_; }
    uint32_t getW() const { return w_; }
    uint32_t getJsr() const { return jsr_; }
    uint32_t getJcong() const { return jcong_; }

private:
    double nfix(int32_t hz, uint32_t iz);
    double efix(uint32_t jz, uint32_t iz);
    double UNI() { return rand_open01(); }

    uint32_t z_ = 0;
    uint32_t w_ = 0;
    uint32_t jsr_ = 0;
    uint32_t jcong_ = 0;
};
