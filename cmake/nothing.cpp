// The one source of the layer checks: each check is its layer's objects alone.
