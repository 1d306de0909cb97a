// A channel 0 < x < 3, 0 < y < 1 with a rotating cylinder (the rotor) and a
// fixed square turned by 45 degrees (the block) downstream of it.
// Mesh it with:  gmsh -1 rotor.geo -format msh41 -o rotor.msh
h_wall = 0.03;    // element size on the channel
h_body = 0.015;   // element size on the bodies

Point(1) = {0, 0, 0, h_wall}; Point(2) = {3, 0, 0, h_wall};
Point(3) = {3, 1, 0, h_wall}; Point(4) = {0, 1, 0, h_wall};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};

// Rotor: radius 0.2 about (1, 0.5).
Point(10) = {1.0, 0.5, 0, h_body};
Point(11) = {1.2, 0.5, 0, h_body}; Point(12) = {1.0, 0.7, 0, h_body};
Point(13) = {0.8, 0.5, 0, h_body}; Point(14) = {1.0, 0.3, 0, h_body};
Circle(11) = {11, 10, 12}; Circle(12) = {12, 10, 13}; Circle(13) = {13, 10, 14}; Circle(14) = {14, 10, 11};

// Block: a square of half-diagonal 0.2 about (2, 0.5), corners on the axes.
Point(21) = {2.2, 0.5, 0, h_body}; Point(22) = {2.0, 0.7, 0, h_body};
Point(23) = {1.8, 0.5, 0, h_body}; Point(24) = {2.0, 0.3, 0, h_body};
Line(21) = {21, 22}; Line(22) = {22, 23}; Line(23) = {23, 24}; Line(24) = {24, 21};

Curve Loop(1) = {1, 2, 3, 4};
Curve Loop(2) = {11, 12, 13, 14};
Curve Loop(3) = {21, 22, 23, 24};
Plane Surface(1) = {1, 2, 3};

Physical Curve("wall") = {1, 3};
Physical Curve("inlet") = {4};
Physical Curve("outlet") = {2};
Physical Curve("rotor") = {11, 12, 13, 14};
Physical Curve("block") = {21, 22, 23, 24};
