#include "GUI/ScaleformActionscriptObject.h"

#include <utility>

#include "GUI/ScaleformInvokeQueues.h"
#include "GUI/ScaleformModule.h"
#include "GUI/ScaleformMovieInstance.h"

ScaleformActionscriptObject::ScaleformActionscriptObject(ref_ptr<ScaleformMovieInstance> movie, const std::string& path)
    : movie_(std::move(movie)), path_(path) {}

void ScaleformActionscriptObject::setMemberNumber(const std::string& name, double value) {
    if (!movie_) return;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    movie_->setNumber(path_ + "." + name, value);
}

void ScaleformActionscriptObject::setMemberText(const std::string& name, const std::string& value) {
    if (!movie_) return;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    movie_->setText(path_ + "." + name, value);
}

void ScaleformActionscriptObject::setMemberWideText(const std::string& name, const std::u16string& value) {
    if (!movie_) return;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    movie_->setWideText(path_ + "." + name, value);
}

bool ScaleformActionscriptObject::bindFromParent(const ScaleformValue& parent) {
    bound_ = false;
    if (!movie_ || parent.kind != ScaleformValue::TEXT || path_.empty()) return false;
    // The root's members go by their own names; another object's by its path, a dot and the name.
    const std::string member = parent.text == "_root" ? path_ : parent.text + "." + path_;
    if (parent.text != "_root" && !movie_->holdsObject(parent.text)) return false;
    if (!movie_->holdsObject(member)) return false;
    path_ = member;
    value_ = ScaleformValue::ofText(member);
    bound_ = true;
    return true;
}

bool ScaleformActionscriptObject::setArrayElements(const std::vector<ScaleformValue>& elements) {
    if (!movie_) {
        if (value_.kind != ScaleformValue::ARRAY) return false;
        value_.elements = elements;
        return true;
    }
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    if (movie_->getValue(path_).kind != ScaleformValue::ARRAY) return false;
    return movie_->setValue(path_, ScaleformValue::ofArray(elements));
}

bool ScaleformActionscriptObject::invokeIntoObject(
    const std::string& name, const ref_ptr<ScaleformActionscriptObject>& result, const ScaleformArgument& a1,
    const ScaleformArgument& a2, const ScaleformArgument& a3, const ScaleformArgument& a4, const ScaleformArgument& a5,
    const ScaleformArgument& a6, const ScaleformArgument& a7, const ScaleformArgument& a8, const ScaleformArgument& a9,
    const ScaleformArgument& a10, const ScaleformArgument& a11, const ScaleformArgument& a12,
    const ScaleformArgument& a13, const ScaleformArgument& a14, const ScaleformArgument& a15,
    const ScaleformArgument& a16, const ScaleformArgument& a17) {
    if (!movie_ || !result) return false;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    if (!invokeNow(name, {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17}))
        return false;
    movie_->takeResultInto(path_ + "." + name, result);
    return true;
}

// Waits without delivering: a HUD's destructor drops its kept objects, and
// must not hear a callback half destroyed.
ScaleformActionscriptObject::~ScaleformActionscriptObject() {
    if (ScaleformModule* module = ScaleformModule::instance_) module->waitForLoop();
}

void ScaleformActionscriptObject::setMovieValue(const ScaleformValue& value,
                                                const ref_ptr<ScaleformMovieInstance>& movie) {
    value_ = value;
    if (movie && value.kind == ScaleformValue::TEXT) {
        movie_ = movie;
        path_ = value.text;
    }
}

bool ScaleformActionscriptObject::getMember(const std::string& name, ScaleformValue& value) {
    if (!movie_) return false;
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    ScaleformValue read = movie_->getValue(path_ + "." + name);
    if (read.kind == ScaleformValue::UNDEFINED) return false;
    value = std::move(read);
    return true;
}

ref_ptr<ScaleformActionscriptObject> ScaleformActionscriptObject::getChild(const std::string& name) {
    if (!movie_ || name.empty()) return nullptr;
    const std::string path = path_ + "." + name;
    return movie_->hasObject(path) ? ref_ptr<ScaleformActionscriptObject>(new ScaleformActionscriptObject(movie_, path))
                                   : nullptr;
}

void ScaleformActionscriptObject::invoke(const std::string& name, double first, double second) {
    const ScaleformArgument a1(first), a2(second);
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    invokeNow(name, {&a1, &a2});
}

bool ScaleformActionscriptObject::invoke(const std::string& name, const ScaleformArgument& a1,
                                         const ScaleformArgument& a2, const ScaleformArgument& a3,
                                         const ScaleformArgument& a4, const ScaleformArgument& a5,
                                         const ScaleformArgument& a6, const ScaleformArgument& a7,
                                         const ScaleformArgument& a8, const ScaleformArgument& a9,
                                         const ScaleformArgument& a10, const ScaleformArgument& a11,
                                         const ScaleformArgument& a12, const ScaleformArgument& a13,
                                         const ScaleformArgument& a14, const ScaleformArgument& a15,
                                         const ScaleformArgument& a16, const ScaleformArgument& a17) {
    if (ScaleformModule* module = ScaleformModule::instance_) module->FinishUpdate(true);
    return invokeNow(name,
                     {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13, &a14, &a15, &a16, &a17});
}

bool ScaleformActionscriptObject::invokeNow(const std::string& name,
                                            const std::vector<const ScaleformArgument*>& arguments) {
    if (!movie_ || name.empty()) return false;
    std::vector<ScaleformValue> values(1);
    if (!arguments.empty()) arguments[0]->toMovieValue(values[0]);
    for (size_t i = 1; i < arguments.size() && i < ScaleformInvokeQueues::kMaxMovieInvokeArguments; ++i) {
        ScaleformValue value;
        if (!arguments[i]->toMovieValue(value)) break;
        values.push_back(std::move(value));
    }
    return movie_->invokeMethod(path_ + "." + name, values);
}
