/*
 * Holds a game's position and its moves as a linked list that the model owns. For a new move,
 * AddGameNode comes before PlayOnBoard, since it reads the captured piece from the board; going
 * back, TakeBackOnBoard must have its node before UndoGameNode frees it. The list functions never
 * change the board, so callers keep the two in step. The free functions and global names all reach
 * into shown_game.
 */
#include "core/record.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/program/fatal.h"

namespace {

constexpr char kInitial[] =
    "RNMGKGMNR..........C.....C.P.P.P.P.P..................p.p.p.p.p.c.....c..........rnmgkgmnr";
static_assert(sizeof(kInitial) - 1 == sizeof(Board));

constexpr Board MakeInitial() {
  Board b{};
  // Nine squares to a row: i = 19, a 'C', lands in row 2, column 1.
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
    // Steps on before `owned` frees the node at the end of the pass.
    np = owned->next;
  }
}

}  // namespace

// Defined ahead of shown_game, whose board starts as a copy of it.
const Board BDconst = MakeInitial();

GameModel shown_game;
// These references are bound to members of shown_game, so they stay valid when another model is
// assigned to it.
Board& board = shown_game.board;
Node*& gamehd = shown_game.gamehd;
Node*& gameptr = shown_game.gameptr;
int16_t& red_bottom = shown_game.red_bottom;
int16_t& rty = shown_game.rty;
int16_t& bty = shown_game.bty;

GameModel::GameModel(GameModel&& other) noexcept {
  *this = std::move(other);
}

GameModel& GameModel::operator=(GameModel&& other) noexcept {
  // Without this, assigning a model to itself would free its record.
  if (this == &other) return *this;
  ClearGameNode();
  board = other.board;
  // The source is left with null links; otherwise both destructors would free the same nodes.
  gamehd = std::exchange(other.gamehd, nullptr);
  gameptr = std::exchange(other.gameptr, nullptr);
  red_bottom = other.red_bottom;
  rty = other.rty;
  bty = other.bty;
  info = other.info;
  red = std::move(other.red);
  black = std::move(other.black);
  return *this;
}

GameModel::~GameModel() {
  ClearGameNode();
}

void GameModel::CreateGameNode() {
  ClearGameNode();
  gamehd = gameptr = NewNode();
}

void GameModel::AddGameNode(const char* text) {
  if (gameptr == nullptr || !MoveTextValid(text)) return;
  Node* np = NewNode();
  np->x1 = text[0];
  np->y1 = int16_t(text[1] - '0');
  np->x2 = text[3];
  np->y2 = int16_t(text[4] - '0');
  // For "H2-E2" this reads array[2][4], the square the piece is about to enter.
  np->captured = board.array[np->y2][np->x2 - 'A'];
  np->prev = gameptr;
  // A move added after stepping back replaces the old continuation, which is freed before its link
  // is overwritten.
  FreeFrom(gameptr->next);
  gameptr->next = np;
  gameptr = np;
}

void GameModel::UndoGameNode() {
  // The head has no `prev`, so it is never undone.
  if (gameptr == nullptr || gameptr->prev == nullptr) return;
  gameptr = gameptr->prev;
  FreeFrom(gameptr->next);
  // The freed nodes must be unlinked, or a later FreeFrom would walk them again.
  gameptr->next = nullptr;
}

void GameModel::ClearGameNode() {
  FreeFrom(gamehd);
  gamehd = gameptr = nullptr;
}

namespace {

bool OnBoard(char x, int16_t y) {
  return x >= 'A' && x <= 'I' && y >= 0 && y <= 9;
}

bool OnBoard(const Node* np) {
  // The head fails here, its file letters being 0, so playing it or taking it back leaves the
  // board alone.
  return np != nullptr && OnBoard(np->x1, np->y1) && OnBoard(np->x2, np->y2);
}

char& Square(Board& b, char x, int16_t y) {
  return b.array[y][x - 'A'];
}

}  // namespace

void GameModel::PlayOnBoard(const Node* np) {
  if (!OnBoard(np)) return;
  // The piece is copied before its square is blanked; the other order would lose it.
  Square(board, np->x2, np->y2) = Square(board, np->x1, np->y1);
  Square(board, np->x1, np->y1) = '.';
}

void GameModel::TakeBackOnBoard(const Node* np) {
  if (!OnBoard(np)) return;
  Square(board, np->x1, np->y1) = Square(board, np->x2, np->y2);
  // Comes last, as the to-square still held the moved piece; `captured` is '.' when nothing was
  // taken.
  Square(board, np->x2, np->y2) = np->captured;
}

void GameModel::ResetOrientation() {
  red_bottom = 1;
  rty = kBottomLineY;
  bty = kTopLineY;
}

void CreateGameNode() {
  shown_game.CreateGameNode();
}
void AddGameNode(const char* text) {
  shown_game.AddGameNode(text);
}
void UndoGameNode() {
  shown_game.UndoGameNode();
}
void ClearGameNode() {
  shown_game.ClearGameNode();
}
void PlayOnBoard(const Node* np) {
  shown_game.PlayOnBoard(np);
}
void TakeBackOnBoard(const Node* np) {
  shown_game.TakeBackOnBoard(np);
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
