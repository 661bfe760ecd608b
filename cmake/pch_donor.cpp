// The precompiled headers' donor target: it compiles them and holds no code of its own.
