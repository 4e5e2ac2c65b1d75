// The global loading flag; the loading splash shows while it is set.
import { useSharedState } from './store/shared';

export function useGlobalLoading() {
  const isVisible = useSharedState('globalLoading', () => false);
  return {
    isVisible,
    showLoading: () => {
      console.log('showLoading');
      isVisible.value = true;
    },
    hideLoading: () => {
      isVisible.value = false;
    },
  };
}
