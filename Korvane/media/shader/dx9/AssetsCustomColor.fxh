// The custom-colour and static-light techniques of Assets.hlsl_fx.
