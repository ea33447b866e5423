// Drying and sticker tests follow.
