#pragma once

#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformArgument.h"

class ScaleformMovieInstance;

// A kept handle on one display object of a movie. Its member calls first
// wait for the movie loop to end (delivering the queued callbacks on the
// main thread) and then reach the movie. Made without a movie, it only
// holds a call's result.
class ScaleformActionscriptObject : public Referenced {
public:
    ScaleformActionscriptObject(ref_ptr<ScaleformMovieInstance> movie, const std::string& path);
    void setMemberNumber(const std::string& name, double value);
    void setMemberText(const std::string& name, const std::string& value);
    // A wide (UTF-16) text member, set as its UTF-8 form.
    void setMemberWideText(const std::string& name, const std::u16string& value);
    // Binds this object to its path's member of the parent (an object or clip of the movie named by the value;
    // "_root" for the movie's root); false, the object unbound, when the parent holds no such member. Under the
    // movie service's lock of the caller.
    bool bindFromParent(const ScaleformValue& parent);
    // Only on an array: its elements become the list, in order. False when the object is no array.
    bool setArrayElements(const std::vector<ScaleformValue>& elements);
    // The member's value; false when the object has no movie or the member
    // holds nothing.
    bool getMember(const std::string& name, ScaleformValue& value);
    const std::string& getPath() const { return path_; }
    const ref_ptr<ScaleformMovieInstance>& getMovieInstance() const { return movie_; }
    // The display object of that name inside this one, under the service's
    // lock; empty when there is none, or this object has no movie.
    ref_ptr<ScaleformActionscriptObject> getChild(const std::string& name);
    // Calls the method with two numbers.
    void invoke(const std::string& name, double first, double second);
    // Calls the method with the first argument (undefined when it is of
    // kind none) and those after it up to the first that does not convert.
    // False when the object has no movie.
    bool invoke(const std::string& name, const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {}, const ScaleformArgument& a5 = {},
                const ScaleformArgument& a6 = {}, const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {}, const ScaleformArgument& a11 = {},
                const ScaleformArgument& a12 = {}, const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                const ScaleformArgument& a17 = {});
    // Like invoke, and the method's result becomes the result object's movie value; false without a movie or a
    // result object.
    bool invokeIntoObject(const std::string& name, const ref_ptr<ScaleformActionscriptObject>& result,
                          const ScaleformArgument& a1 = {}, const ScaleformArgument& a2 = {},
                          const ScaleformArgument& a3 = {}, const ScaleformArgument& a4 = {},
                          const ScaleformArgument& a5 = {}, const ScaleformArgument& a6 = {},
                          const ScaleformArgument& a7 = {}, const ScaleformArgument& a8 = {},
                          const ScaleformArgument& a9 = {}, const ScaleformArgument& a10 = {},
                          const ScaleformArgument& a11 = {}, const ScaleformArgument& a12 = {},
                          const ScaleformArgument& a13 = {}, const ScaleformArgument& a14 = {},
                          const ScaleformArgument& a15 = {}, const ScaleformArgument& a16 = {},
                          const ScaleformArgument& a17 = {});
    bool isBound() const { return bound_; }
    // The same on the calling thread without waiting for the loop: the movie
    // thread makes the queued calls with it.
    bool invokeNow(const std::string& name, const std::vector<const ScaleformArgument*>& arguments);

    // A call's result kept as this object's movie value. With a movie, the
    // value is the path of one of its objects or clips, and the object's
    // members and methods are from then on that one's.
    void setMovieValue(const ScaleformValue& value, const ref_ptr<ScaleformMovieInstance>& movie);
    const ScaleformValue& getMovieValue() const { return value_; }

protected:
    ~ScaleformActionscriptObject() override;

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    std::string path_;
    ScaleformValue value_;
    bool bound_ = false;
};
