-- renderstack.lua: Corvel.cleanup and Corvel.renderStack, which compose the
-- render queue onto the framebuffer. Until the render stack is written they
-- only say so, so a game that reaches them stops with a clear message.

function Corvel.cleanup(keep)
  error("Corvel.cleanup is not available yet", 2)
end

function Corvel.renderStack()
  error("Corvel.renderStack is not available yet", 2)
end
