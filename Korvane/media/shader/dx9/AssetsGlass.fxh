// The glass and transparent techniques of Assets.hlsl_fx.
