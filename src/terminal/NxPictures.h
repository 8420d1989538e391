#pragma once

class QImage;

// The small pictures the grids draw in their cells. Drawn once on first use
// and shared by every grid.
const QImage& ChartPicture();      // "chart": opens a product's chart
const QImage& ArrowUp3Picture();   // "ARROW_UP3": a trade closed with profit
const QImage& ArrowDown3Picture(); // "ARROW_DOWN3": a trade closed with loss
