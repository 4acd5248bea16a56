#pragma once

// A known picture that the game's scene draws over the whole back buffer instead of the world,
// for tests that need exact input pictures. The world keeps running; only its drawing stops.

#include <string>

struct IDirect3DDevice9;

namespace test_card {

// Runs "KIND ARGS" (the words after testcard) and answers "ok" or "err ...":
//   off                     the world again
//   flat R G B              one colour
//   bars                    eight vertical bars of equal width: white, yellow, cyan, green,
//                           magenta, red, blue, black
//   grating CYCLES [vertical]
//                           grey 128 + 100 sin(2 pi CYCLES (x + 0.5) / W) in all channels,
//                           across the width (or the height)
//   edge X [horizontal]     black before column X, white from X on (or rows)
//   box X0 Y0 X1 Y1 R G B   a rectangle of pixels [X0, X1) x [Y0, Y1) over the current card
std::string command(const std::string& args);

// Draws the card over the whole of render target 0 and puts back every state it changed;
// false when there is no card, or it could not be drawn (the world is drawn instead).
bool draw(IDirect3DDevice9* device);

// Lets go of the card's texture.
void release();

} // namespace test_card
