#pragma once
#include "GlGame.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

// Draws the game with its own shaders: a sky gradient, the balls as shaded discs (one
// instanced draw) and the score, drawn with a small pixel font into a texture whenever it
// changes. The game's context must be current.
class GameView {
public:
    static std::unique_ptr<GameView> create(std::string* error);
    ~GameView();
    GameView(const GameView&) = delete;
    GameView& operator=(const GameView&) = delete;

    // One frame of `game` into the bound framebuffer of `width` x `height` pixels.
    void draw(const GlGame& game, int width, int height, double time);

private:
    GameView() = default;
    void drawScore(int score, int width, int height);

    GLuint sky_ = 0, balls_ = 0, text_ = 0, vao_ = 0, scoreTexture_ = 0;
    int shownScore_ = -1, scoreW_ = 0, scoreH_ = 0;
};
