// An immediate-mode line chart over the game in a screen rectangle: debug
// code feeds named values every frame, advances the board with the frame time
// and draws it. Timed entries keep a ring of samples of their value; horizontal
// lines mark a fixed level. The board's position is the bottom-left corner of
// its plot area; values grow upwards from it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/RGBA_float.h"
#include "GUI/PlotFunction2D.h"

class DebugChartBoard;

// A value an entry reads.
class GetFloatValueInterface {
public:
    virtual ~GetFloatValueInterface() = default;
    virtual float getValue() = 0;
    virtual void setValue(float value) = 0;
};

class GetFloatValue : public GetFloatValueInterface {
public:
    explicit GetFloatValue(float value = 0.0f) : value_(value) {}
    float getValue() override { return value_; }
    void setValue(float value) override { value_ = value; }

private:
    float value_;
};

class ChartEntry {
public:
    // 0: the entry keeps the scale it was given; 1: the scale follows the entry's own values at every draw.
    enum ScaleType { SCALE_FIXED = 0, SCALE_AUTO = 1 };
    virtual ~ChartEntry() = default;
    virtual void draw(const DebugChartBoard& board) = 0;
    virtual void update(float) {}
    virtual float getMaxValue() = 0;
    virtual float getMinValue() = 0;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const RGBA_float& getColor() const { return colour_; }
    void setColor(const RGBA_float& colour) { colour_ = colour; }
    float getScale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }
    ScaleType getAutoScale() const { return auto_scale_; }
    void setAutoScale(ScaleType type) { auto_scale_ = type; }
    // The larger of the values' reach above and below zero.
    float getExtent();

protected:
    float scale_ = 1.0f;
    RGBA_float colour_{0.0f, 0.0f, 0.0f, 1.0f};
    std::string name_;
    ScaleType auto_scale_ = SCALE_FIXED;
};

// A ring of samples of a value, one taken each time a sample interval has passed.
class IndexedChartEntry : public ChartEntry {
public:
    IndexedChartEntry(int sampleCount, float sampleInterval, GetFloatValueInterface* source);
    void draw(const DebugChartBoard& board) override;
    void update(float dt) override;
    float getMaxValue() override;
    float getMinValue() override;
    size_t getSampleCount() const { return samples_.size(); }
    // Raw index below the sample count.
    float getFloat(unsigned i) const { return samples_[i]; }
    void fetchFloat(unsigned i) { samples_[i] = source_->getValue(); }
    GetFloatValueInterface* getSource() const { return source_.get(); }

private:
    std::vector<float> samples_;
    std::unique_ptr<GetFloatValueInterface> source_;
    int write_index_ = 0;
    float interval_;
    float accumulator_ = 0.0f;
};

// A plotted function curve; x range is the function input shown at the full width.
class FunctionEntry : public ChartEntry {
public:
    FunctionEntry(PlotFunction2D* function, float xRange) : function_(function), x_range_(xRange) {}
    void draw(const DebugChartBoard& board) override;
    float getMaxValue() override;
    float getMinValue() override;
    // 0 without a function.
    float getValue(float x) const { return function_ ? function_->interpolatePolyline(x) : 0.0f; }

private:
    PlotFunction2D* function_;  // not owned
    float x_range_;
};

// A vertical marker where a live input lies on a function.
class FunctionValueEntry : public ChartEntry {
public:
    FunctionValueEntry(PlotFunction2D* function, GetFloatValueInterface* source, float xRange)
        : function_(function), source_(source), x_range_(xRange) {}
    void draw(const DebugChartBoard& board) override;
    float getMaxValue() override { return value(); }
    float getMinValue() override { return value(); }
    void setInput(float input);

private:
    float value() const;

    PlotFunction2D* function_;  // not owned
    std::unique_ptr<GetFloatValueInterface> source_;
    float x_range_;
};

// A line across the board at one value.
class HorizontalLineEntry : public ChartEntry {
public:
    void draw(const DebugChartBoard& board) override;
    float getMaxValue() override { return y_value_; }
    float getMinValue() override { return y_value_; }
    void setYValue(float value) { y_value_ = value; }
    float getYValue() const { return y_value_; }

private:
    float y_value_ = 0.0f;
};

class DebugChartBoard {
public:
    static constexpr unsigned TEXT_SIZE = 10;
    // How the board scales its entries at each draw: as each entry's own scale type says, every entry to its own
    // extent with its scale printed down the right edge, or all to one common scale printed once.
    enum AutoScaleType { AUTO_SCALE_NONE = 0, AUTO_SCALE_EACH = 1, AUTO_SCALE_COMMON = 2 };

    DebugChartBoard(float x, float y, float width, float height, float timeSpan);
    virtual ~DebugChartBoard();
    DebugChartBoard(const DebugChartBoard&) = delete;
    DebugChartBoard& operator=(const DebugChartBoard&) = delete;

    // A timed entry fed by a value of the board's own, known by name afterwards.
    void addTimedEntry(const std::string& name, float scale, const RGBA_float& colour, ChartEntry::ScaleType scaleType,
                       float sampleSpacing);
    // Creates the named timed entry on first use, then sets its value; scale, colour and scale type count only then.
    void manualAddUpdateEntry(const std::string& name, float value, float scale, const RGBA_float& colour,
                              ChartEntry::ScaleType scaleType, float sampleSpacing);
    // Sets the value of a named timed entry; nothing for an unknown name.
    void manualUpdateEntry(const std::string& name, float value);
    // Moves and recolours the first entry of the name when it is a line (its scale stays), makes one when none is
    // named so; an entry of another kind under the name is left alone.
    void manualAddUpdateHorizontalLine(const std::string& name, float value, float scale, const RGBA_float& colour);
    // A curve of a function the caller keeps alive as long as the board.
    void addFunction(const std::string& name, float xRange, float scale, const RGBA_float& colour,
                     PlotFunction2D* function);
    // Moves the named input marker (its scale and colour too); makes one when no entry is named so; an entry of
    // another kind under the name is left alone.
    void manualAddUpdateFunctionValue(const std::string& name, float xRange, float scale, const RGBA_float& colour,
                                      PlotFunction2D* function, float input);
    void update(float dt);
    void drawDebugCurves();

    void setAutoScale(AutoScaleType type) { auto_scale_ = type; }
    AutoScaleType getAutoScale() const { return auto_scale_; }
    size_t getNumEntries() const { return entries_.size(); }
    ChartEntry* getEntry(size_t i) const { return entries_[i].get(); }
    float getPosX() const { return x_; }
    float getPosY() const { return y_; }
    float getWidth() const { return width_; }
    float getHeight() const { return height_; }

    // Drawing helpers of the entries: a 1-pixel line and a label, through the current renderer.
    static void line(float x0, float y0, float x1, float y1, const RGBA_float& colour);
    static void text(float x, float y, const RGBA_float& colour, const std::string& text);
    static float textWidth(const std::string& text);
    // A scale as the board prints it beside its chart: a space, then six significant digits.
    static std::string scaleText(float scale);

private:
    ChartEntry* findEntry(const std::string& name) const;

    std::vector<std::unique_ptr<ChartEntry>> entries_;
    std::map<std::string, GetFloatValue*> values_;
    float x_, y_, width_, height_, time_span_;
    AutoScaleType auto_scale_ = AUTO_SCALE_NONE;
};
