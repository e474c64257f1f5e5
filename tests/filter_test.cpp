// Filled in with the unit it tests.
