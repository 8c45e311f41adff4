/*
 * Keeps a walk's current path in one buffer and turns its levels into linked, shared pieces on
 * demand, from which PathOf rebuilds a full path. Each Leave must match an earlier Enter, since it
 * reads the level beneath the one it drops.
 */
#include "diskanalyzer/PathTrail.h"

namespace diskanalyzer {

std::string PathOf(const PathPiece* piece, std::string_view name) {
  std::size_t length = name.size();
  for (const PathPiece* link = piece; link != nullptr; link = link->parent.get()) length += link->text.size();
  std::string path(length, '\0');
  std::size_t end = length - name.size();
  path.replace(end, name.size(), name);
  // Filled from the back, as the chain runs from the last piece to the first.
  for (const PathPiece* link = piece; link != nullptr; link = link->parent.get()) {
    end -= link->text.size();
    path.replace(end, link->text.size(), link->text);
  }
  return path;
}

void PathTrail::Enter(std::string_view name, char separator) {
  text_.append(name).push_back(separator);
  levels_.push_back(Level{text_.size(), nullptr});
}

void PathTrail::Leave() {
  levels_.pop_back();
  text_.resize(levels_.back().end);
}

const std::shared_ptr<const PathPiece>& PathTrail::Piece() {
  Level& level = levels_.back();
  if (level.piece) return level.piece;
  // The nearest level above with a piece; the levels between are in this one's text.
  std::size_t above = levels_.size() - 1;
  while (above > 0 && !levels_[above - 1].piece) --above;
  auto piece = std::make_shared<PathPiece>();
  if (above > 0) {
    piece->parent = levels_[above - 1].piece;
    piece->links = piece->parent->links + 1;
  }
  // With levels ending at 3, 8 and 12 and a piece only on the first, the last level's piece takes
  // the text from 3 to 12.
  const std::size_t begin = above > 0 ? levels_[above - 1].end : 0;
  piece->text.assign(text_, begin, level.end - begin);
  level.piece = std::move(piece);
  return level.piece;
}

}  // namespace diskanalyzer
