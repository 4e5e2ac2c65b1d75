import { toastController, type ToastOptions } from '@ionic/vue';

/** Shows a toast at the bottom for 3 s; callers' options (colour, duration, ...) win. */
export async function showToast(message: string, options: ToastOptions = {}) {
  const toast = await toastController.create({
    message,
    duration: 3000,
    color: 'success',
    position: 'bottom',
    swipeGesture: 'vertical',
    ...options,
  });
  await toast.present();
  return toast;
}
