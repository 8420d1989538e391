#pragma once

class QImage;

// The small pictures the grids draw in their cells. Drawn once on first use
// and shared by every grid.
const QImage& ChartPicture();      // "chart": opens a product's chart
const QImage& ArrowUp3Picture();   // "ARROW_UP3": a trade closed with profit
const QImage& ArrowDown3Picture(); // "ARROW_DOWN3": a trade closed with loss
const QImage& NewsPicture();       // "NEWS": before a news item's time

// The quote tiles' backgrounds, "tick_up" and "tick_down", drawn at the size of
// a tile's inside so that painting a tile never scales them.
const QImage& TickUpPicture();
const QImage& TickDownPicture();
constexpr int kTickPictureWidth = 194;
constexpr int kTickPictureHeight = 108;
