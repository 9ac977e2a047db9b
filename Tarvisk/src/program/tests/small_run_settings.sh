#!/bin/sh
# The unattended runs' settings: the software rasteriser spends most of such a run shading pixels and nothing
# they compare depends on them, so a quarter of the pixels and a smaller shadow map.
# Usage: small_run_settings.sh <game_settings.cfg>
sed -i 's/^ResolutionWidth = .*/ResolutionWidth = 640/; s/^ResolutionHeight = .*/ResolutionHeight = 360/;
        s/^ShadowMapResolution = .*/ShadowMapResolution = 512/' "$1"
