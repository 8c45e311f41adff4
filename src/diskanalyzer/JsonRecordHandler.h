#pragma once

// What every handler that reads one record from the JSON reader's events
// keeps track of: the open containers, the member whose value comes next, and
// why it stopped the reader.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diskanalyzer::json {

// A handler's bookkeeping. `Shape` describes the record:
//   enum class Context, with Ignored: an open container, the record's own or
//     one inside a member that is not read;
//   enum class Field, with Top, Element and Ignored: where the next value goes;
//   static bool IsList(Context): whether the container holds elements;
//   static const char* Name(Field): the member's key, or "";
//   kNotAnObject: the error for an element that is not an object;
//   kMaxNesting: the deepest nesting read, unknown members included, which
//     keeps hostile files from growing the stacks without bound.
// Every event checks the kind of value its place expects; a wrong one stops
// the reader with a message in `problem`.
template <typename Shape>
class JsonRecordHandler {
 public:
  std::string problem;  // why the handler stopped the reader

  bool Bool(bool) { return scalar(); }

 protected:
  using Context = typename Shape::Context;
  using Field = typename Shape::Field;

  Field pending() const {
    if (contexts_.empty()) return Field::Top;
    const Context context = contexts_.back();
    if (context == Context::Ignored) return Field::Ignored;
    return Shape::IsList(context) ? Field::Element : key_;
  }

  // Whether one more container may open.
  bool nest() {
    if (static_cast<int>(contexts_.size()) < Shape::kMaxNesting) return true;
    return fail("JSON nested deeper than " + std::to_string(Shape::kMaxNesting) + " levels");
  }

  bool leave() {
    contexts_.pop_back();
    return valueDone();
  }

  // A value has been read where a member's value was expected.
  bool valueDone() {
    key_ = Field::Ignored;
    return true;
  }

  bool scalar() { return pending() == Field::Ignored ? true : fail(wrongKind()); }

  std::string wrongKind() const {
    switch (pending()) {
      case Field::Top: return "the file does not hold a JSON object";
      case Field::Element: return Shape::kNotAnObject;
      default: return quotedFieldName() + " holds a value of the wrong kind";
    }
  }

  std::string quotedFieldName() const { return quoted(Shape::Name(key_)); }

  // Built by appending: GCC 12 misreads a text put in front of a temporary string.
  static std::string quoted(std::string_view text) {
    std::string result = "\"";
    result.append(text);
    result += '"';
    return result;
  }

  bool fail(std::string message) {
    problem = std::move(message);
    return false;
  }

  std::vector<Context> contexts_;
  Field key_ = Field::Ignored;
};

}  // namespace diskanalyzer::json
