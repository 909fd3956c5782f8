// Placeholder unit so that the window library has a source before the first window lands.
