#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace diskanalyzer {

// A directory's path as joined with a name, before the name, as a chain of
// pieces: its parent's text followed by its own. The files kept from one
// branch of a walk share the pieces of their directories, so that a deep
// branch costs its kept files each about the length of their names, not of
// their paths. Immutable once made: kept files may pass between threads.
struct PathPiece {
  std::shared_ptr<const PathPiece> parent;  // null for the first piece
  std::string text;
  std::size_t links = 1;  // pieces in the chain up to the first, this one included
};

// The whole text of a chain, `name` appended; a null piece stands for no text.
std::string PathOf(const PathPiece* piece, std::string_view name);

// The path of the directory a walk is in, as joined with a name: one buffer,
// cut back on leaving each level, so that memory follows the depth. A level's
// piece is made only when something keeps it, holding what the level adds to
// the nearest level above that has one. Owned by the walking thread.
class PathTrail {
 public:
  explicit PathTrail(std::string prefix) : text_(std::move(prefix)), levels_{Level{text_.size(), nullptr}} {}

  const std::string& Prefix() const { return text_; }
  // Into the subdirectory `name`, whose prefix ends in `separator`.
  void Enter(std::string_view name, char separator);
  // Back to the level Enter was called from.
  void Leave();
  // The current level's piece, made on first use.
  const std::shared_ptr<const PathPiece>& Piece();

 private:
  struct Level {
    std::size_t end;  // of the level's prefix in text_
    std::shared_ptr<const PathPiece> piece;
  };
  std::string text_;
  std::vector<Level> levels_;
};

}  // namespace diskanalyzer
