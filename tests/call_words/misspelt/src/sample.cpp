// A word table and two calls of it, the second with a misspelt word: the
// check of every call's word must refuse that one.
CallValue samplecall(std::string_view word, CallValue value) {
  static constexpr CallWord kWords[] = {
      {"redraw", plain<redraw>},
  };
  return dispatch(kWords, word, value);
}

void caller() {
  samplecall("redraw", 0);
  samplecall("redraww", 0);
}
