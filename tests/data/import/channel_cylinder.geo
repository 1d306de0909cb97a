// Channel 0 < x < 2, 0 < y < 1 with a cylinder of radius 0.2 at (0.8, 0.5).
// The top wall is drawn from left to right (against the loop) and the circle
// counter-clockwise, so the importer has to turn both.
lc = 0.25;
Point(1) = {0, 0, 0, lc}; Point(2) = {2, 0, 0, lc}; Point(3) = {2, 1, 0, lc}; Point(4) = {0, 1, 0, lc};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {4, 3}; Line(4) = {4, 1};
Point(5) = {0.8, 0.5, 0, lc}; Point(6) = {1.0, 0.5, 0, lc / 2}; Point(7) = {0.6, 0.5, 0, lc / 2};
Circle(5) = {6, 5, 7}; Circle(6) = {7, 5, 6};
Curve Loop(1) = {1, 2, -3, 4}; Curve Loop(2) = {5, 6};
Plane Surface(1) = {1, 2};
Physical Curve("wall") = {1, 3};
Physical Curve("outlet") = {2};
Physical Curve("inlet") = {4};
Physical Curve("cylinder") = {5, 6};
Physical Surface("fluid") = {1};
