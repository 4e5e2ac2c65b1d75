// English messages of the shell; the full catalogue grows with the screens.
export default {
  app: { name: 'Ostrelle' },
};
