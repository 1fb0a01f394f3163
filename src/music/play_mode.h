// How the player goes on when a song ends.
#pragma once

namespace lirova {

enum class PlayMode {
  ListOrder,  // the next row; stops after the last
  RepeatOne,  // the same song again
  Shuffle,    // a row not yet played, picked at random
};

}  // namespace lirova
