// assets.h: the pictures of Orvan's data files, painted procedurally. Every generator is
// deterministic: the same build writes the same bytes every time.
#pragma once

#include "tools/procedural.h"

// 256 x 256, tiles seamlessly (the torus wraps it): leaded stained glass.
Picture makeBaseTexture();
// 256 x 256: a sunset over the sea with mountains, clouds and the first stars; also the
// environment map, so its middle (the sun) is what the sphere map magnifies.
Picture makeBackground();

// Six 256 x 256 height maps that tile seamlessly, for the bump pass.
HeightMap makeBricks();
HeightMap makeRivetedPlates();
HeightMap makeWaves();
HeightMap makeHexScales();
HeightMap makeRidges();
HeightMap makeLettering();

// 512 x 512 height field of the intro: a carved plaque with a compass star, y up.
HeightMap makeIntroRelief();
