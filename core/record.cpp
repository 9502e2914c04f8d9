#include "core/record.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/program/fatal.h"

namespace {

constexpr char kInitial[] =
    "RNMGKGMNR..........C.....C.P.P.P.P.P..................p.p.p.p.p.c.....c..........rnmgkgmnr";
static_assert(sizeof(kInitial) - 1 == sizeof(Board));

constexpr Board MakeInitial() {
  Board b{};
  for (int i = 0; i < 90; ++i) b.array[i / 9][i % 9] = kInitial[i];
  return b;
}

// The record keeps raw links (review mode walks them), so ownership is kept here: nodes come from
// NewNode and go back through FreeFrom, the only two places that allocate or free one.
Node* NewNode() {
  try {
    return std::make_unique<Node>().release();
  } catch (const std::bad_alloc&) {
    platform::FailWithMessage("not enough memory\n");
  }
}

// Frees `np` and every node after it.
void FreeFrom(Node* np) {
  while (np != nullptr) {
    std::unique_ptr<Node> owned(np);
    np = owned->next;
  }
}

}  // namespace

const Board BDconst = MakeInitial();
Board board = BDconst;

Node* gamehd = nullptr;
Node* gameptr = nullptr;

int16_t red_bottom = 1, rty = 445, bty = 7;

void CreateGameNode() {
  ClearGameNode();
  gamehd = gameptr = NewNode();
}

void AddGameNode(const char* text) {
  if (gameptr == nullptr || !MoveTextValid(text)) return;
  Node* np = NewNode();
  np->x1 = text[0];
  np->y1 = int16_t(text[1] - '0');
  np->x2 = text[3];
  np->y2 = int16_t(text[4] - '0');
  np->captured = board.array[np->y2][np->x2 - 'A'];
  np->prev = gameptr;
  FreeFrom(gameptr->next);
  gameptr->next = np;
  gameptr = np;
}

void UndoGameNode() {
  if (gameptr == nullptr || gameptr->prev == nullptr) return;
  gameptr = gameptr->prev;
  FreeFrom(gameptr->next);
  gameptr->next = nullptr;
}

void ClearGameNode() {
  FreeFrom(gamehd);
  gamehd = gameptr = nullptr;
}

namespace {

bool OnBoard(char x, int16_t y) {
  return x >= 'A' && x <= 'I' && y >= 0 && y <= 9;
}

bool OnBoard(const Node* np) {
  return np != nullptr && OnBoard(np->x1, np->y1) && OnBoard(np->x2, np->y2);
}

char& Square(char x, int16_t y) {
  return board.array[y][x - 'A'];
}

}  // namespace

void PlayOnBoard(const Node* np) {
  if (!OnBoard(np)) return;
  Square(np->x2, np->y2) = Square(np->x1, np->y1);
  Square(np->x1, np->y1) = '.';
}

void TakeBackOnBoard(const Node* np) {
  if (!OnBoard(np)) return;
  Square(np->x1, np->y1) = Square(np->x2, np->y2);
  Square(np->x2, np->y2) = np->captured;
}

Token GetType(char c) {
  switch (c) {
    case 'R':
      return ROOK;
    case 'N':
      return KNIGHT;
    case 'C':
      return CANNON;
    case 'G':
      return GUARD;
    case 'M':
      return MINISTER;
    case 'P':
      return PAWN;
    default:
      return KING;
  }
}

bool MoveTextValid(const char* text) {
  auto file = [](char c) { return c >= 'A' && c <= 'I'; };
  auto row = [](char c) { return c >= '0' && c <= '9'; };
  // Checked in order, so a short text stops at its terminating zero.
  return file(text[0]) && row(text[1]) && text[2] != '\0' && file(text[3]) && row(text[4]);
}
