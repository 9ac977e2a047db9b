/*
 * Draws named values, function curves, input markers and fixed levels as line charts in a screen
 * rectangle. Callers feed values by name, update hands the frame time to the entries, and
 * drawDebugCurves settles each scale before the entry draws itself. A timed entry owns its value
 * source, while the board's values_ map keeps a plain pointer to the same source so later calls
 * can set it by name. Drawing ends in line and text, which look up the current renderer on each
 * call and draw nothing without one.
 */
#include "GUI/DebugChartBoard.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <sstream>

#include "Kernel/Point2D.h"
#include "Renderer/AbstractPrimitives.h"
#include "Renderer/AbstractRenderer.h"

namespace {
// Starting points of the running maximum and minimum: the smallest positive normalised float and the largest float.
constexpr float kRunningMaxStart = 1.1754944e-38f;
constexpr float kRunningMinStart = 3.4028235e38f;
const RGBA_float kAxisColour(0.3f, 1.0f, 0.3f, 1.0f);
}  // namespace

// Scaling by the extent keeps the value furthest from zero within one board height of the
// baseline: a maximum of 3 and a minimum of -5 give 5.
float ChartEntry::getExtent() {
    const float high = getMaxValue(), low = getMinValue();
    return -low > high ? -low : high;
}

// Takes ownership of source. A count of zero or less leaves the ring empty, and update, draw and
// the extremes then return early.
IndexedChartEntry::IndexedChartEntry(int sampleCount, float sampleInterval, GetFloatValueInterface* source)
    : samples_(sampleCount > 0 ? static_cast<size_t>(sampleCount) : 0, 0.0f),
      source_(source),
      interval_(sampleInterval) {}

void IndexedChartEntry::update(float dt) {
    if (samples_.empty()) return;
    accumulator_ += dt;
    // The remainder carries over to the next update: with an interval of 1, a step of 2.5 takes
    // one sample and leaves 0.5.
    if (interval_ > accumulator_) return;
    // However much time passed, one sample per update.
    while (accumulator_ > interval_) accumulator_ -= interval_;
    // The index moves before the write, so write_index_ is the newest sample's slot and the slot
    // after it holds the oldest.
    write_index_ = (write_index_ + 1) % static_cast<int>(samples_.size());
    fetchFloat(static_cast<unsigned>(write_index_));
}

float IndexedChartEntry::getMaxValue() {
    if (samples_.empty()) return 0.0f;
    // Starting above zero keeps the extent positive even when every sample is 0, so an automatic
    // scale can still be divided by. Samples of -3 and -5 leave this start as the maximum, and the
    // extent comes from the minimum.
    float m = kRunningMaxStart;
    for (float s : samples_) m = std::max(m, s);
    return m;
}

float IndexedChartEntry::getMinValue() {
    if (samples_.empty()) return 0.0f;
    float m = kRunningMinStart;
    for (float s : samples_) m = std::min(m, s);
    return m;
}

void IndexedChartEntry::draw(const DebugChartBoard& board) {
    if (samples_.empty()) return;
    const float x0 = board.getPosX(), y0 = board.getPosY(), w = board.getWidth(), h = board.getHeight();
    const int n = static_cast<int>(samples_.size());
    float px = x0, py = y0;
    // Oldest first, newest last.
    for (int i = 0; i < n; ++i) {
        // The second modulo lifts a negative remainder into range. With n = 4 and write_index_ =
        // 1, i = 0 gives -2 and then slot 2, the oldest; i = 3 gives slot 1, the newest.
        const int index = ((write_index_ + i - n + 1) % n + n) % n;
        const float x = x0 + w * static_cast<float>(i) / static_cast<float>(n);
        // Screen y grows downwards, so a value is subtracted from the baseline; one equal to
        // scale_ reaches the top of the board.
        const float y = y0 - h * samples_[static_cast<size_t>(index)] / scale_;
        DebugChartBoard::line(px, py, x, y, colour_);
        px = x;
        py = y;
    }
}

float FunctionEntry::getMaxValue() {
    // Same test as in draw: a curve of fewer than two points has no segment to show and adds
    // nothing to a common scale.
    if (!function_ || function_->getNumPoints() < 2) return 0.0f;
    float m = kRunningMaxStart;
    // The first point is left out of the extremes.
    for (size_t i = 1; i < function_->getNumPoints(); ++i)
        m = std::max(m, function_->getYScale() * function_->getPoints()[i].y);
    return m;
}

float FunctionEntry::getMinValue() {
    if (!function_ || function_->getNumPoints() < 2) return 0.0f;
    float m = kRunningMinStart;
    for (size_t i = 1; i < function_->getNumPoints(); ++i)
        m = std::min(m, function_->getYScale() * function_->getPoints()[i].y);
    return m;
}

void FunctionEntry::draw(const DebugChartBoard& board) {
    if (!function_ || function_->getNumPoints() < 2) return;
    const float x0 = board.getPosX(), y0 = board.getPosY(), w = board.getWidth(), h = board.getHeight();
    // The point whose x equals this span lands on the right edge: an x scale of 2 and a range of 5
    // put x = 10 there. Points beyond it are drawn past the edge, not clipped here.
    const float xSpan = function_->getXScale() * x_range_;
    float px = 0.0f, py = 0.0f;
    for (size_t i = 0; i < function_->getNumPoints(); ++i) {
        const Point2D& p = function_->getPoints()[i];
        const float x = x0 + w * p.x / xSpan;
        const float y = y0 - h * (function_->getYScale() * p.y) / scale_;
        // The first point only sets the start of the first segment.
        if (i > 0) DebugChartBoard::line(px, py, x, y, colour_);
        px = x;
        py = y;
    }
}

// Serves as both maximum and minimum of the entry, so its extent is the size of the function's
// value at the current input.
float FunctionValueEntry::value() const {
    return (source_ && function_) ? function_->interpolatePolyline(source_->getValue()) : 0.0f;
}

void FunctionValueEntry::setInput(float input) {
    if (source_) source_->setValue(input);
}

void FunctionValueEntry::draw(const DebugChartBoard& board) {
    if (!source_ || !function_) return;
    const float u = source_->getValue();
    // An input of 0 stands at the left edge and one of x_range_ at the right; the marker runs from
    // the baseline to the function's value there.
    const float x = board.getPosX() + board.getWidth() * u / x_range_;
    DebugChartBoard::line(x, board.getPosY(), x, board.getPosY() - board.getHeight() * value() / scale_, colour_);
}

void HorizontalLineEntry::draw(const DebugChartBoard& board) {
    const float y = board.getPosY() - board.getHeight() * y_value_ / scale_;
    DebugChartBoard::line(board.getPosX(), y, board.getPosX() + board.getWidth(), y, colour_);
}

DebugChartBoard::DebugChartBoard(float x, float y, float width, float height, float timeSpan)
    : x_(x), y_(y), width_(width), height_(height), time_span_(timeSpan) {}

DebugChartBoard::~DebugChartBoard() {
    // The sources go with their entries; values_ only borrows them, so clearing it frees nothing
    // more.
    entries_.clear();
    values_.clear();
}

void DebugChartBoard::addTimedEntry(const std::string& name, float scale, const RGBA_float& colour,
                                    ChartEntry::ScaleType scaleType, float sampleSpacing) {
    // One sample per sampleSpacing of width: a width of 200 and a spacing of 2 give 100 samples,
    // and a time span of 10 then gives an interval of 0.1.
    const int count = static_cast<int>(width_ / sampleSpacing);
    auto* source = new GetFloatValue(0.0f);
    auto entry =
        std::make_unique<IndexedChartEntry>(count, count > 0 ? time_span_ / static_cast<float>(count) : 0.0f, source);
    entry->setName(name);
    entry->setScale(scale);
    entry->setColor(colour);
    entry->setAutoScale(scaleType);
    // Stays valid as long as the entry, which owns the source; code that removes an entry must
    // drop this pointer too.
    values_[name] = source;
    entries_.push_back(std::move(entry));
}

void DebugChartBoard::manualAddUpdateEntry(const std::string& name, float value, float scale, const RGBA_float& colour,
                                           ChartEntry::ScaleType scaleType, float sampleSpacing) {
    // Looks among timed entries only, so a line or curve of the same name does not stop the
    // creation. The value set below reaches the chart when a later update samples it.
    if (values_.find(name) == values_.end()) addTimedEntry(name, scale, colour, scaleType, sampleSpacing);
    values_[name]->setValue(value);
}

void DebugChartBoard::manualUpdateEntry(const std::string& name, float value) {
    auto it = values_.find(name);
    if (it != values_.end()) it->second->setValue(value);
}

// Covers entries of every kind, unlike values_, and returns the earliest added when names repeat.
ChartEntry* DebugChartBoard::findEntry(const std::string& name) const {
    for (const auto& e : entries_) {
        if (e->getName() == name) return e.get();
    }
    return nullptr;
}

void DebugChartBoard::manualAddUpdateHorizontalLine(const std::string& name, float value, float scale,
                                                    const RGBA_float& colour) {
    if (ChartEntry* found = findEntry(name)) {
        if (auto* lineEntry = dynamic_cast<HorizontalLineEntry*>(found)) {
            lineEntry->setYValue(value);
            lineEntry->setColor(colour);
        }
        // Also reached when the name belongs to another kind of entry, so no second entry is made
        // under it.
        return;
    }
    auto entry = std::make_unique<HorizontalLineEntry>();
    entry->setYValue(value);
    entry->setColor(colour);
    entry->setScale(scale);
    entry->setName(name);
    entries_.push_back(std::move(entry));
}

void DebugChartBoard::addFunction(const std::string& name, float xRange, float scale, const RGBA_float& colour,
                                  PlotFunction2D* function) {
    // The name is not looked up first, so each call adds another curve; call it once per function,
    // not every frame.
    auto entry = std::make_unique<FunctionEntry>(function, xRange);
    entry->setName(name);
    entry->setScale(scale);
    entry->setColor(colour);
    entries_.push_back(std::move(entry));
}

void DebugChartBoard::manualAddUpdateFunctionValue(const std::string& name, float xRange, float scale,
                                                   const RGBA_float& colour, PlotFunction2D* function, float input) {
    if (ChartEntry* found = findEntry(name)) {
        if (auto* marker = dynamic_cast<FunctionValueEntry*>(found)) {
            // The function and x range are not updated here; they count only when the marker is
            // created.
            marker->setScale(scale);
            marker->setColor(colour);
            marker->setInput(input);
        }
        return;
    }
    auto entry = std::make_unique<FunctionValueEntry>(function, new GetFloatValue(input), xRange);
    entry->setName(name);
    entry->setScale(scale);
    entry->setColor(colour);
    entries_.push_back(std::move(entry));
}

void DebugChartBoard::update(float dt) {
    for (const auto& e : entries_) e->update(dt);
}

void DebugChartBoard::drawDebugCurves() {
    // One scale for all: the largest extent, from the smallest normal float so an empty board divides by no zero.
    float common = std::numeric_limits<float>::min();
    if (auto_scale_ == AUTO_SCALE_COMMON) {
        // A full pass over the entries comes before any drawing, since the last entry may hold the
        // largest extent.
        for (const auto& e : entries_) common = std::max(common, e->getExtent());
        for (const auto& e : entries_) e->setScale(common);
    }
    float labelOffset = 0.0f;
    for (size_t i = 0; i < entries_.size(); ++i) {
        ChartEntry* e = entries_[i].get();
        // The computed extent replaces the stored scale, and must do so before draw divides by it.
        if (auto_scale_ == AUTO_SCALE_EACH || e->getAutoScale() == ChartEntry::SCALE_AUTO) e->setScale(e->getExtent());
        e->draw(*this);
        const std::string label = " " + e->getName();
        // Names run in one row just below the baseline, each starting where the previous one
        // ended.
        text(x_ + labelOffset, y_ + 1.0f, e->getColor(), label);
        labelOffset += textWidth(label);
        if (auto_scale_ == AUTO_SCALE_EACH)
            text(x_ + width_, y_ + 1.0f + 20.0f * static_cast<float>(i) - height_, e->getColor(),
                 scaleText(e->getScale()));
    }
    if (auto_scale_ == AUTO_SCALE_COMMON) text(x_ + width_, y_ + 1.0f - height_, kAxisColour, scaleText(common));
    line(x_, y_, x_ + width_, y_, kAxisColour);
    line(x_, y_, x_, y_ + 1.0f - height_, kAxisColour);
}

std::string DebugChartBoard::scaleText(float scale) {
    std::ostringstream out;
    // Keeps the decimal point a dot and leaves out digit grouping, whatever the global locale is.
    out.imbue(std::locale::classic());
    out << ' ' << scale;
    return out.str();
}

void DebugChartBoard::line(float x0, float y0, float x1, float y1, const RGBA_float& colour) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    if (primitives) primitives->drawLine2D(Point2D(x0, y0), Point2D(x1, y1), colour, 1.0f);
}

void DebugChartBoard::text(float x, float y, const RGBA_float& colour, const std::string& label) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (renderer) renderer->drawText2D(x, y, TEXT_SIZE, colour, label, std::string());
}

float DebugChartBoard::textWidth(const std::string& label) {
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    AbstractPrimitives* primitives = renderer ? renderer->getPrimitivesRenderer() : nullptr;
    return primitives ? primitives->getTextWidth2D(TEXT_SIZE, label) : 0.0f;
}
