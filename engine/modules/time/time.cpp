// The "time" module: a descriptor and its banners, nothing else.
